/*
 * Writes a small imitation of /proc as ordinary files under a fresh temporary folder. Building the
 * tree writes its stat file; addProcess then renders a FakeProcess into text and puts it under a
 * folder named after the pid, through the same writeFile, symlink and remove that tests can call
 * directly. Relative paths are resolved against root_, and the destructor deletes that folder.
 */
#include "FakeProcTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillmoor::testing {

namespace {
// mkdtemp replaces the six X characters inside the string's own buffer, so the pattern has to be a
// mutable local and holds the real folder name on return.
std::string makeTempDir(const char *prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}
}  // namespace

TempDir::TempDir() : path_(makeTempDir("qlm-test-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error, which must not
    // escape a destructor.
    fs::remove_all(path_, ec);
}

FakeProcTree::FakeProcTree() : root_(makeTempDir("qlm-proc-")) { setBootTime(1700000000); }

FakeProcTree::~FakeProcTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void FakeProcTree::setBootTime(uint64_t btimeSeconds) {
    // The whole stat file is replaced, so any other content a test wrote there is lost; only btime
    // varies.
    writeFile("stat", "cpu  1 2 3 4 5 6 7 0 0 0\nintr 0\nctxt 0\nbtime " + std::to_string(btimeSeconds) +
                          "\nprocesses 1\nprocs_running 1\nprocs_blocked 0\n");
}

void FakeProcTree::writeFile(const std::string &relative, const std::string &content) {
    fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    // Truncating keeps an existing file's inode, so a descriptor already open on it sees the new
    // content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void FakeProcTree::symlink(const std::string &relative, const std::string &target) {
    fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::error_code ec;
    // create_symlink fails when the name exists, so an earlier link goes first. The target is
    // stored as given and need not exist.
    fs::remove(path, ec);
    fs::create_symlink(target, path);
}

void FakeProcTree::remove(const std::string &relative) {
    const fs::path path = fs::path(root_) / relative;
    std::error_code ec;
    const auto empty = [&](const fs::directory_entry &entry) {
        // is_regular_file follows links, so without the second test an exe link would get its
        // target, perhaps a real program, truncated.
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
            fs::resize_file(entry.path(), 0, ec);
        }
    };
    empty(fs::directory_entry(path, ec));
    // If path is a plain file or missing, the iterator only sets ec and equals the end, so the
    // loop is skipped.
    for (const auto &entry : fs::recursive_directory_iterator(path, ec)) {
        empty(entry);
    }
    fs::remove_all(path, ec);
}

// With pid 42 and the other defaults the line starts "42 (proc) S 1 42 42 0 -1 4194304". The comm
// goes in unescaped, so spaces or parentheses in it reach the parser under test.
std::string FakeProcTree::statLine(const FakeProcess &p) {
    // Fields after the comm, in the kernel's order (proc(5)); the ones we do not model are 0.
    std::string s = std::to_string(p.pid) + " (" + p.comm + ") " + p.state + " " + std::to_string(p.ppid);
    s += " " + std::to_string(p.pid) + " " + std::to_string(p.pid);  // pgrp session
    s += " 0 -1 " + std::to_string(p.flags) + " " + std::to_string(p.minorFaults) + " 0 " + std::to_string(p.majorFaults) +
         " 0 ";  // tty tpgid flags minflt cminflt majflt cmajflt
    s += std::to_string(p.utimeTicks) + " " + std::to_string(p.stimeTicks) + " 0 0 ";
    s += std::to_string(p.priority) + " " + std::to_string(p.nice) + " " + std::to_string(p.threads) + " 0 ";
    s += std::to_string(p.starttimeTicks) + " " + std::to_string(p.vsizeBytes) + " " + std::to_string(p.rssPages);
    s += " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    return s;
}

std::string FakeProcTree::statusText(const FakeProcess &p) {
    std::string uid = std::to_string(p.uid);
    std::string s = "Name:\t" + p.comm + "\nUmask:\t0022\nState:\t" + std::string(1, p.state) + " (x)\n";
    s += "Tgid:\t" + std::to_string(p.tgid.value_or(p.pid)) + "\nPid:\t" + std::to_string(p.pid) + "\nPPid:\t" + std::to_string(p.ppid);
    s += "\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\nGid:\t" + uid + "\t" + uid + "\t" + uid + "\t" +
         uid + "\n";
    // Counts 4 kB to a page: the default 10 pages give 40 kB.
    s += "VmRSS:\t" + std::to_string(p.rssPages * 4) + " kB\nThreads:\t" + std::to_string(p.threads) + "\n";
    s += "CapEff:\t0000000000000000\nNoNewPrivs:\t0\nSeccomp:\t0\n";
    s += "voluntary_ctxt_switches:\t10\nnonvoluntary_ctxt_switches:\t2\n";
    return s;
}

void FakeProcTree::addProcess(const FakeProcess &p) {
    const std::string dir = std::to_string(p.pid);
    writeFile(dir + "/stat", statLine(p));
    writeFile(dir + "/status", statusText(p));
    // Uses the same page size as VmRSS: the default 409600 bytes become 100 pages, giving "100 10
    // 0 0 0 0 0".
    writeFile(dir + "/statm", std::to_string(p.vsizeBytes / 4096) + " " + std::to_string(p.rssPages) + " 0 0 0 0 0\n");
    writeFile(dir + "/comm", p.comm + "\n");
    std::string cmdline;
    for (const auto &arg : p.argv) {
        cmdline += arg;
        // The last argument gets its NUL too: {"a", "b"} becomes four bytes, and an empty argv
        // leaves an empty file.
        cmdline.push_back('\0');
    }
    writeFile(dir + "/cmdline", cmdline);
    if (p.schedstatRuntimeNs) {
        writeFile(dir + "/schedstat", std::to_string(*p.schedstatRuntimeNs) + " 0 " + std::to_string(p.schedstatTurns) + "\n");
    } else {
        // Adding the same pid again without this value must not leave the earlier file behind; the
        // exe link is treated likewise.
        remove(dir + "/schedstat");
    }
    if (p.exe) {
        symlink(dir + "/exe", *p.exe);
    } else {
        remove(dir + "/exe");
    }
}

void FakeProcTree::removeProcess(int32_t pid) { remove(std::to_string(pid)); }

std::string writeElfFile(const std::string &folder, const std::string &name, uint16_t machine) {
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    std::string header("\x7f" "ELF\x02\x01", 6);
    header += std::string(12, '\0');
    // The low byte lands at offset 18, after 6 + 12 bytes, and the high byte at 19; 44 zeros then
    // bring the total to 64. Machine 183 (0x00b7) is stored as b7 00.
    header += static_cast<char>(machine & 0xff);
    header += static_cast<char>(machine >> 8);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << header << std::string(44, '\0');
    return path;
}

}  // namespace quillmoor::testing
