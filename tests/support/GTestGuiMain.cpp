// Test entry for widget suites; they run on the offscreen platform unless told otherwise, in the program's
// own widget style.
#include <QApplication>
#include <gtest/gtest.h>

#include "Environment/ApplicationStyle.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    quillmoor::design::ApplicationStyle::install();
    QCoreApplication::setOrganizationName(QStringLiteral("QuillmoorTests"));
    QCoreApplication::setApplicationName(QStringLiteral("quillmoor-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
