// An overview field that may need privileges: its value, or why it is not shown.
#pragma once

#include <QString>

namespace quillmoor::core {

class InspectorFieldAccess {
public:
    enum class Kind { value, restricted, helperRequired };

    // The constructor is private, so these factories tie each text to its kind.
    static InspectorFieldAccess value(QString text) { return {Kind::value, std::move(text)}; }
    static InspectorFieldAccess restricted(QString reason) { return {Kind::restricted, std::move(reason)}; }
    static InspectorFieldAccess helperRequired(QString reason) { return {Kind::helperRequired, std::move(reason)}; }

    Kind kind() const { return kind_; }
    // Holds the value or the reason, depending on kind(); the text alone does not tell which.
    const QString &displayText() const { return text_; }
    // Tests for "not a value", so a kind added later would count as a gate too.
    bool isPermissionGate() const { return kind_ != Kind::value; }

    bool operator==(const InspectorFieldAccess &) const = default;

private:
    InspectorFieldAccess(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    QString text_;
};

}  // namespace quillmoor::core
