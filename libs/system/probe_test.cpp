/*
 * Checks the parsers on short cpuinfo texts and the full probe on a small tree of made-up /proc,
 * /sys and /etc files in a temporary folder. The files are written with `put` and read back
 * through the `root` argument, so expected values do not depend on the computer running the tests.
 */
#include "system/probe.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::system {
namespace {

// A failed assertion leaves only this helper; the calling test is marked as failed but runs on.
void put(fs::path const& path, std::string_view text) {
    ASSERT_TRUE(base::create_folders(path.parent_path()));
    ASSERT_TRUE(base::write_file_atomic(path, text));
}

TEST(Probe, NamesTheProcessorFromItsCpuinfo) {
    struct Case {
        char const* cpuinfo;
        std::optional<std::string> name;
        std::uint16_t cores;
    };
    // The rows follow the order in which `cpu_name` tries its sources: a plain model name, a blank
    // one that gives way to the ARM codes, an implementer whose part has no core name, a short
    // part padded to "0x022", and the "Model" line. The last two rows concern cores: four
    // processors sharing two core ids give 2, and three without ids give 3.
    Case const cases[] = {
        {"processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X\n", "AMD Ryzen 7 5800X", 1},
        {"processor : 0\nmodel name :\nCPU implementer : 0x41\nCPU part : 0xd0b\n", "ARM Cortex-A76", 1},
        {"CPU implementer : 0x51\nCPU part : 0x803\n", "Qualcomm (CPU part 0x803)", 0},
        {"CPU implementer : 0x41\nCPU part : 0x22\n", "ARM (CPU part 0x022)", 0},
        {"Model : Raspberry Pi 5\n", "Raspberry Pi 5", 0},
        {"processor : 0\nphysical id : 0\ncore id : 0\nprocessor : 1\nphysical id : 0\ncore id : 0\n"
         "processor : 2\nphysical id : 0\ncore id : 1\nprocessor : 3\nphysical id : 0\ncore id : 1\n",
         std::nullopt, 2},
        {"processor : 0\nprocessor : 1\nprocessor : 2\n", std::nullopt, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.cpuinfo);
        EXPECT_EQ(cpu_name(c.cpuinfo), c.name);
        EXPECT_EQ(physical_cores(c.cpuinfo), c.cores);
    }
}

TEST(Probe, ReadsTheMachineFromAFixtureTree) {
    testing::TempRoot root;
    auto const& r = root.path();
    put(r / "proc/cpuinfo", "processor : 0\nCPU implementer : 0x41\nCPU part : 0xd0b\n");
    put(r / "proc/meminfo", "MemTotal:       16318264 kB\nMemFree: 1 kB\n");
    put(r / "etc/os-release", "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    put(r / "sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "2400000\n");
    put(r / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4800000\n");
    // Type 1 is in neither chassis list, so the battery below has to decide the form.
    put(r / "sys/class/dmi/id/chassis_type", "1\n");
    put(r / "sys/class/power_supply/AC/type", "Mains\n");
    // With the mains supply offline, the battery becomes the power source.
    put(r / "sys/class/power_supply/AC/online", "0\n");
    put(r / "sys/class/power_supply/BAT0/type", "Battery\n");
    put(r / "proc/self/mountinfo",
        "22 1 259:2 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 259:3 / /data rw - ext4 /dev/nvme0n1p2 rw\n"
        "31 22 0:5 / /data/tmp rw - tmpfs tmpfs rw\n");
    // The partition sits inside its drive's folder and is reached through a link, as in the real
    // sysfs, so the step from partition to parent is exercised.
    put(r / "sys/class/block/nvme0n1/nvme0n1p2/partition", "2\n");
    fs::create_directory_symlink(r / "sys/class/block/nvme0n1/nvme0n1p2", r / "sys/class/block/nvme0n1p2");
    put(r / "sys/class/block/sda/sda1/partition", "1\n");
    put(r / "sys/class/block/sda/queue/rotational", "1\n");
    fs::create_directory_symlink(r / "sys/class/block/sda/sda1", r / "sys/class/block/sda1");

    auto facts = probe_machine_under(r, fs::path("/data/varneth"));
    EXPECT_EQ(facts.cpu, "ARM Cortex-A76");
    EXPECT_EQ(facts.ram_gb, 16);
    EXPECT_EQ(facts.os_version, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.cpu_base_mhz, 2400u);
    EXPECT_EQ(facts.cpu_boost_mhz, 4800u);
    EXPECT_EQ(facts.form, "laptop");
    EXPECT_EQ(facts.power, "battery");
    EXPECT_EQ(facts.storage, "nvme");
    // Only "/" covers this path, so the search goes from sda1 to sda, whose rotational file holds
    // 1.
    EXPECT_EQ(storage_kind_for_path(r, "/home/ann"), "hdd");
    EXPECT_EQ(storage_kind_for_path(r, "/data/tmp/x"), std::nullopt);
    // 16318264 / 1024 is 15935.8, cut to 15935 by the integer division.
    EXPECT_EQ(total_memory_bytes(r).value() / 1048576, 15935u);

    // These readers hold no cache, so rewritten files show at once.
    put(r / "sys/class/power_supply/AC/online", "1\n");
    EXPECT_EQ(power_source_name(r), "ac");
    put(r / "sys/class/dmi/id/chassis_type", "3\n");
    EXPECT_EQ(form_factor(r), "desktop");
}

TEST(Probe, CountsProcessTimeInTheSystemsClockTicks) {
    testing::TempRoot root;
    long ticks = ::sysconf(_SC_CLK_TCK);
    // The name "a (b) c" holds brackets and spaces, which fails unless the last ")" is used. Three
    // seconds of user time and one of system time make 4.
    put(root.path() / "proc/42/stat",
        fmt::format("42 (a (b) c) S 1 1 1 0 -1 0 0 0 0 0 {} {} 0 0\n", 3 * ticks, ticks));
    put(root.path() / "proc/42/status", "Name: x\nVmRSS:\t  2048 kB\n");
    EXPECT_DOUBLE_EQ(process_cpu_seconds(root.path(), 42).value(), 4.0);
    EXPECT_EQ(process_rss_bytes(root.path(), 42), 2048u * 1024);
}

}  // namespace
}  // namespace varneth::system
