// A catalogue of the design module: one titled section per component family with fixed samples. No window
// of the application shows it; tests render it and a host may place it in a scroll area.
#pragma once

#include "Gallery/DesignGallerySection.h"

#include <QHash>
#include <QWidget>

class QLabel;

namespace quillmoor::design {

class DesignGalleryContent : public QWidget {
    Q_OBJECT
public:
    explicit DesignGalleryContent(QWidget *parent = nullptr);

    QWidget *sectionWidget(DesignGallerySection section) const { return sections_.value(section); }
    QLabel *sectionTitleLabel(DesignGallerySection section) const { return titles_.value(section); }
    QString diameterCaption() const;
    QString densityCaption() const;

protected:
    bool event(QEvent *event) override;

private:
    QWidget *addSection(DesignGallerySection section, const QList<QWidget *> &samples);
    void buildSamples();
    void rebuild();
    // Density and dot size come from outside; re-read them whenever they may have changed.
    void refresh();
    void applyStyles();

    QHash<DesignGallerySection, QWidget *> sections_;
    QHash<DesignGallerySection, QLabel *> titles_;
    QLabel *diameterCaption_ = nullptr;
    QLabel *densityCaption_ = nullptr;
};

} // namespace quillmoor::design
