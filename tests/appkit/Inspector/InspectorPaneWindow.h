// A top-level window holding one inspector pane edge to edge, as the main window lays it out, and its renders
// in both appearances under build/default/inspector-gallery/.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include "../../design/DesignTestSupport.h"
#include "Inspector/InspectorPane.h"

namespace quillmoor::appkit::testing {

struct InspectorPaneWindow {
    InspectorPaneWindow(core::InspectorStore &store, core::ProcessStore &processes,
                        InspectorHelperActions *helper = nullptr) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        pane = new InspectorPane(store, processes, helper, {}, &window);
        layout->addWidget(pane);
    }

    // <name>-light.png and <name>-dark.png; false when one could not be written.
    bool saveRenders(const QString &name) {
        const QDir dir = design::testing::renderFolder("inspector-gallery");
        bool saved = true;
        for (const design::testing::Appearance &appearance : design::testing::appearances()) {
            window.setPalette(appearance.palette);
            QCoreApplication::sendPostedEvents();
            saved = window.grab().save(dir.filePath(name + QLatin1Char('-') + QLatin1String(appearance.name) +
                                                    QStringLiteral(".png"))) &&
                    saved;
        }
        return saved;
    }

    QWidget window;
    InspectorPane *pane = nullptr;
};

}  // namespace quillmoor::appkit::testing
