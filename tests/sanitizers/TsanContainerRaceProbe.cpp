// Races of ours on a container: two threads take turns on it, the first handing over to the second with
// no ordering ThreadSanitizer can see, so that the suppressions can be shown to leave such a race reported.
// "list" grows a QList in code compiled here; "string" appends to a QString, whose append runs in Qt;
// "vector" erases from the front of a std::vector, which moves the rest down with memmove, while the
// second thread reads the moved elements (and nothing else of the vector's, so that only memmove's
// writes race).
#include <QList>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> handedOver{false};

template <typename First, typename Second>
void inTurn(First firstTurn, Second secondTurn) {
    std::thread first([&] {
        firstTurn();
        handedOver.store(true, std::memory_order_relaxed);
    });
    std::thread second([&] {
        while (!handedOver.load(std::memory_order_relaxed)) {
        }
        secondTurn();
    });
    first.join();
    second.join();
}

}  // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "list") == 0) {
        QList<int> shared;
        const auto grow = [&] {
            for (int i = 0; i < 100; ++i) shared.append(i);
        };
        inTurn(grow, grow);
        std::printf("%lld\n", static_cast<long long>(shared.size()));
        return 0;
    }
    if (std::strcmp(mode, "string") == 0) {
        QString shared;
        const QString piece = QStringLiteral("0123456789");
        const auto grow = [&] {
            for (int i = 0; i < 100; ++i) shared.append(piece);
        };
        inTurn(grow, grow);
        std::printf("%lld\n", static_cast<long long>(shared.size()));
        return 0;
    }
    if (std::strcmp(mode, "vector") == 0) {
        std::vector<int> shared(1000, 1);
        const int *elements = shared.data();  // taken before either thread starts
        long long sum = 0;
        inTurn(
            [&] {
                for (int i = 0; i < 100; ++i) shared.erase(shared.begin());
            },
            [&] {
                for (int i = 0; i < 800; ++i) sum += elements[i];
            });
        std::printf("%lld\n", sum);
        return 0;
    }
    std::fprintf(stderr, "usage: %s list|string|vector\n", argv[0]);
    return 2;
}
