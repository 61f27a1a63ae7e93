// Controls bound to one field of the preferences record each. A user's edit writes a copy of the whole
// record with that field changed; sync() shows the record's values and never writes back.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QSignalBlocker>
#include <functional>
#include <vector>

#include "Localization/CoreL10n.h"
#include "Settings/PreferenceChoices.h"
#include "Settings/SettingsSession.h"

namespace quillmoor::appkit {

template <typename T>
class PreferenceBinding {
public:
    PreferenceBinding(SettingsSession &session, T core::AppPreferences::*field) : session_(&session), field_(field) {}
    T read() const { return session_->preferences().*field_; }
    // Writes even an unchanged value: the record is announced again but stays equal, so nothing is saved.
    void write(const T &value) const {
        core::AppPreferences copy = session_->preferences();
        copy.*field_ = value;
        session_->setPreferences(copy);
    }

private:
    SettingsSession *session_;
    T core::AppPreferences::*field_;
};

class PreferenceControls {
public:
    explicit PreferenceControls(SettingsSession &session) : session_(session) {}

    QCheckBox *toggle(const QString &labelKey, bool core::AppPreferences::*field, const QLocale &locale) {
        auto *box = new QCheckBox(core::CoreL10n::string(labelKey, locale));
        const PreferenceBinding<bool> binding(session_, field);
        QObject::connect(box, &QCheckBox::toggled, box, [binding](bool on) { binding.write(on); });
        syncers_.push_back([box, binding] {
            const QSignalBlocker blocker(box);
            box->setChecked(binding.read());
        });
        return box;
    }

    // A stored value that is not one of the choices shows no selection and stays as it is.
    template <typename T>
    QComboBox *choice(const std::vector<PreferenceChoice<T>> &choices, T core::AppPreferences::*field,
                      const QLocale &locale) {
        auto *box = new QComboBox();
        for (const auto &item : choices) box->addItem(core::CoreL10n::string(QString::fromUtf8(item.labelKey), locale));
        const PreferenceBinding<T> binding(session_, field);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [binding, &choices](int index) {
            if (index >= 0 && index < static_cast<int>(choices.size())) binding.write(choices[index].value);
        });
        syncers_.push_back([box, binding, &choices] {
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(indexOf(choices, binding.read()));
        });
        return box;
    }

    void sync() const {
        for (const auto &syncer : syncers_) syncer();
    }

    template <typename T>
    static int indexOf(const std::vector<PreferenceChoice<T>> &choices, const T &value) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].value == value) return static_cast<int>(i);
        }
        return -1;
    }

private:
    SettingsSession &session_;
    std::vector<std::function<void()>> syncers_;
};

}  // namespace quillmoor::appkit
