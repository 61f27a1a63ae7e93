// Test entry for suites that need a Qt core application (event loop, locale, settings).
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillmoorTests"));
    QCoreApplication::setApplicationName(QStringLiteral("quillmoor-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
