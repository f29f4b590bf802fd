// The lock that keeps two launchers from building at once, on a real file system: a probe (the
// home page asks every frame) never keeps a launcher from taking it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "file_lock.h"
#include "test_support.h"

TEST(FileLock, AProbeLoopBesideTakesRefusesNone) {
    test_support::TempFolder place("lock probe Instala\xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC");
    const std::string path = place / "build.lock";
    std::atomic<bool> stop{false};
    std::atomic<long> probes{0}, seen{0};
    std::thread probe([&] {
        while (!stop) {
            if (launcher::lock_file_held(path)) ++seen;
            ++probes;
        }
    });
    while (probes == 0) std::this_thread::yield();
    constexpr int kTakes = 2000;
    int refused = 0;
    for (int i = 0; i < kTakes; ++i) {
        launcher::FileLock lock;
        if (launcher::try_lock_file(path, lock) == launcher::LockResult::Taken)
            launcher::unlock_file(lock);
        else
            ++refused;
    }
    stop = true;
    probe.join();
    EXPECT_EQ(refused, 0) << "of " << kTakes << " takes beside " << probes << " probes";

    // and the probe still sees a lock that is held, and one let go
    launcher::FileLock lock;
    ASSERT_EQ(launcher::try_lock_file(path, lock), launcher::LockResult::Taken);
    EXPECT_TRUE(launcher::lock_file_held(path));
    launcher::unlock_file(lock);
    EXPECT_FALSE(launcher::lock_file_held(path));
}
