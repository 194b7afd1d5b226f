#include "Platform/MappedFile.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace Platform {

namespace {

// The live mappings, as the handler sees them: a slot is in use while its start is not zero.
// Plain atomics, as a signal handler may read nothing else.
constexpr std::size_t slotCount = 256;
std::array<std::atomic<std::uintptr_t>, slotCount> mappingStart {};
std::array<std::atomic<std::uintptr_t>, slotCount> mappingEnd {};
std::uintptr_t pageSize = 4096;
struct sigaction previousAction { };

void passOn(int number, siginfo_t* info, void* context)
{
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction) {
        previousAction.sa_sigaction(number, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(number);
    } else {
        // The default action: the faulting access runs again and ends the process as before.
        ::signal(number, SIG_DFL);
    }
}

void onBusError(int number, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const std::uintptr_t start = mappingStart[slot].load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= mappingEnd[slot].load(std::memory_order_relaxed))
            continue;
        // A page past the file's new end: a private zero page takes its place, and the access
        // is run again. mmap is a plain system call, safe here in practice though not listed.
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return;
        break;
    }
    passOn(number, info, context);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action { };
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousAction);
    });
}

std::optional<std::size_t> takeSlot(std::uintptr_t start, std::uintptr_t end)
{
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        std::uintptr_t expected = 0;
        // The end first: the handler reads it only once the start is set.
        if (mappingStart[slot].load(std::memory_order_relaxed) != 0)
            continue;
        mappingEnd[slot].store(end, std::memory_order_relaxed);
        if (mappingStart[slot].compare_exchange_strong(expected, start, std::memory_order_release))
            return slot;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const std::filesystem::path& path)
{
    // Without waiting: a FIFO is not mapped, and its open must not wait for a writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status { };
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0)
        throw FileError("could not read " + path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode) || status.st_size <= 0)
        return nullptr;
    installHandler();
    const auto size = static_cast<std::size_t>(status.st_size);
    // Populated at once: one pass through the page cache instead of a fault per page.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t end = (start + size + pageSize - 1) & ~(pageSize - 1);
    const std::optional<std::size_t> slot = takeSlot(start, end);
    if (!slot) {
        ::munmap(mapped, size);
        return nullptr;
    }
    return std::shared_ptr<const MappedFile>(
        new MappedFile(static_cast<const std::uint8_t*>(mapped), size, *slot));
}

MappedFile::~MappedFile()
{
    mappingStart[slot_].store(0, std::memory_order_release);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

} // namespace Platform
