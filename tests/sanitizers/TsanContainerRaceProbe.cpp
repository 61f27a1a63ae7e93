// Grows one Qt container from two threads, handed from the first to the second with no ordering
// ThreadSanitizer can see, so that the suppressions can be shown to leave such a race of ours reported.
// "list" grows a QList in code compiled here; "string" appends to a QString, whose append runs in Qt.
#include <QList>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::atomic<bool> handedOver{false};

template <typename Grow>
void growFromTwoThreads(Grow grow) {
    std::thread first([&] {
        grow();
        handedOver.store(true, std::memory_order_relaxed);
    });
    std::thread second([&] {
        while (!handedOver.load(std::memory_order_relaxed)) {
        }
        grow();
    });
    first.join();
    second.join();
}

}  // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "list") == 0) {
        QList<int> shared;
        growFromTwoThreads([&] {
            for (int i = 0; i < 100; ++i) shared.append(i);
        });
        std::printf("%lld\n", static_cast<long long>(shared.size()));
        return 0;
    }
    if (std::strcmp(mode, "string") == 0) {
        QString shared;
        const QString piece = QStringLiteral("0123456789");
        growFromTwoThreads([&] {
            for (int i = 0; i < 100; ++i) shared.append(piece);
        });
        std::printf("%lld\n", static_cast<long long>(shared.size()));
        return 0;
    }
    std::fprintf(stderr, "usage: %s list|string\n", argv[0]);
    return 2;
}
