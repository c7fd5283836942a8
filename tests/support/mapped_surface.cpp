/*
 * Puts test rows between inaccessible pages, so that an access running off a row into such a page
 * faults, and prints what was being done when a fault comes. PageRegion reserves pages without
 * access and opens runs of them; MappedRows lays its rows over one region, is filled, and may then
 * be made read-only. FaultNote keeps its text and the earlier handlers in globals shared by the
 * process, so only one may live at a time.
 */
#include "mapped_surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zorvane::test {

std::size_t PageRegion::PageSize()
{
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Reserves address space only; pages become usable through Open. A nonzero address is a demand,
// not a hint: if the system places the region elsewhere, it is given back and base_ stays null.
PageRegion::PageRegion(std::size_t pages, std::uintptr_t at) : bytes_(pages * PageSize())
{
#if defined(__EMSCRIPTEN__)
    // WebAssembly memory has no page protection: a region here could not fault, so there is none.
    (void)at;
#elif defined(_WIN32)
    void* p = VirtualAlloc(reinterpret_cast<void*>(at), bytes_, MEM_RESERVE, PAGE_NOACCESS);
    if (p != nullptr && at != 0 && reinterpret_cast<std::uintptr_t>(p) != at) {
        VirtualFree(p, 0, MEM_RELEASE);
        p = nullptr;
    }
    base_ = static_cast<std::uint8_t*>(p);
#else
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#if defined(MAP_FIXED_NOREPLACE)
    // Unlike MAP_FIXED, this flag makes mmap fail rather than replace a mapping already at that
    // address.
    if (at != 0) flags |= MAP_FIXED_NOREPLACE;
#endif
    void* p = mmap(reinterpret_cast<void*>(at), bytes_, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
    if (p != nullptr && at != 0 && reinterpret_cast<std::uintptr_t>(p) != at) { // taken as a hint only
        munmap(p, bytes_);
        p = nullptr;
    }
    base_ = static_cast<std::uint8_t*>(p);
#endif
}

PageRegion::~PageRegion()
{
    if (base_ == nullptr) return;
#if defined(__EMSCRIPTEN__)
#elif defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, bytes_);
#endif
}

// The range counts in pages and must lie inside the region. An empty range succeeds whenever the
// region exists.
bool PageRegion::Open(std::size_t first, std::size_t count)
{
    if (base_ == nullptr || count == 0) return base_ != nullptr;
#if defined(__EMSCRIPTEN__)
    return false;
#elif defined(_WIN32)
    return VirtualAlloc(page(first), count * PageSize(), MEM_COMMIT, PAGE_READWRITE) != nullptr;
#else
    return mprotect(page(first), count * PageSize(), PROT_READ | PROT_WRITE) == 0;
#endif
}

// The pages must have been opened first: on Windows, VirtualProtect fails on pages that are
// reserved but not committed.
bool PageRegion::MakeReadOnly(std::size_t first, std::size_t count)
{
    if (base_ == nullptr || count == 0) return base_ != nullptr;
#if defined(__EMSCRIPTEN__)
    return false;
#elif defined(_WIN32)
    DWORD old = 0;
    return VirtualProtect(page(first), count * PageSize(), PAGE_READONLY, &old) != 0;
#else
    return mprotect(page(first), count * PageSize(), PROT_READ) == 0;
#endif
}

namespace {

// Rounds up to whole pages: with 4096-byte pages, 4096 bytes take 1 page and 4097 take 2.
std::size_t PagesFor(std::int32_t bytes)
{
    const std::size_t page = PageRegion::PageSize();
    return (static_cast<std::size_t>(bytes) + page - 1) / page;
}

} // namespace

// One inaccessible page before the first row in memory, then per row its pages and one more
// inaccessible page.
MappedRows::MappedRows(std::int32_t rowBytes, std::int32_t rows, bool negativePitch, RowPlacement placement)
    : rowBytes_(rowBytes), rows_(rows), negative_(negativePitch), placement_(placement), stride_(PagesFor(rowBytes) + 1),
      region_(1 + static_cast<std::size_t>(rows) * (PagesFor(rowBytes) + 1))
{
    if (!region_.ok() || rowBytes < 1 || rows < 1) return;
    const std::size_t pitchBytes = stride_ * PageRegion::PageSize();
    // The pitch is a signed 32-bit byte count that includes the inaccessible page: 5000-byte rows
    // on 4096-byte pages take 2 + 1 pages, a pitch of 12288.
    if (pitchBytes > 0x7FFFFFFF) return;
    pitch_ = negative_ ? -static_cast<std::int32_t>(pitchBytes) : static_cast<std::int32_t>(pitchBytes);
    for (std::int32_t y = 0; y < rows_; ++y) {
        if (!region_.Open(FirstPageOf(y), RowPages())) return;
    }
    // Reached only when the pages of all rows could be opened.
    ok_ = true;
}

std::size_t MappedRows::RowPages() const { return stride_ - 1; }

// With a negative pitch row 0 lies last in memory: for 3 rows and a stride of 3 pages it starts at
// page 7 instead of page 1.
std::size_t MappedRows::FirstPageOf(std::int32_t y) const
{
    const std::size_t inMemory = static_cast<std::size_t>(negative_ ? rows_ - 1 - y : y);
    return 1 + inMemory * stride_;
}

// A row either begins right after an inaccessible page, which catches accesses before it, or ends
// right before one, which catches accesses past it. In the second case 5000 bytes in two 4096-byte
// pages start at offset 3192.
std::uint8_t* MappedRows::row(std::int32_t y) const
{
    if (placement_ == RowPlacement::StartsItsPages) return region_.page(FirstPageOf(y));
    return region_.page(FirstPageOf(y) + RowPages()) - rowBytes_;
}

// The source rows are packed without padding, rowBytes_ apart. Fill must come before MakeReadOnly.
void MappedRows::Fill(const std::uint8_t* bytes)
{
    for (std::int32_t y = 0; y < rows_; ++y) std::memcpy(row(y), bytes + static_cast<std::size_t>(y) * rowBytes_, rowBytes_);
}

void MappedRows::Fill(std::uint8_t value)
{
    for (std::int32_t y = 0; y < rows_; ++y) std::memset(row(y), value, static_cast<std::size_t>(rowBytes_));
}

bool MappedRows::MakeReadOnly()
{
    for (std::int32_t y = 0; y < rows_; ++y) {
        if (!region_.MakeReadOnly(FirstPageOf(y), RowPages())) return false;
    }
    return true;
}

namespace {

// The text is formatted ahead of time, so the handler only has to write finished bytes; formatting
// inside a signal handler is not async-signal-safe.
char g_faultNote[512];
std::size_t g_faultNoteLength = 0;

void WriteFaultNote()
{
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_faultNote, static_cast<DWORD>(g_faultNoteLength), &written, nullptr);
#else
    const ssize_t ignored = write(2, g_faultNote, g_faultNoteLength);
    (void)ignored;
#endif
}

#if defined(_WIN32)
PVOID g_handler = nullptr;

LONG CALLBACK NoteAccessViolation(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) WriteFaultNote();
    // Passes the exception on, so the process handles it as it would without the note.
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
struct sigaction g_previous[2];
// Each signal shares its index with its saved handler in g_previous. Some systems report an access
// to a protected page as SIGBUS instead of SIGSEGV.
const int kSignals[2] = {SIGSEGV, SIGBUS};

// Prints the note, puts back the handler that was there before and returns: the faulting access
// runs again and meets that handler (the sanitizer's, or the default that ends the process).
void NoteFault(int signal)
{
    WriteFaultNote();
    for (int i = 0; i < 2; ++i) {
        if (kSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
    }
}
#endif

} // namespace

FaultNote::FaultNote(const std::string& what)
{
    const int length = std::snprintf(g_faultNote, sizeof g_faultNote, "fault while %s\n", what.c_str());
    // snprintf returns the length the full text would have had, so a 600-character note is cut to
    // the 511 characters stored.
    g_faultNoteLength = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof g_faultNote - 1);
#if defined(_WIN32)
    // The 1 puts this handler ahead of those already in the list.
    g_handler = AddVectoredExceptionHandler(1, NoteAccessViolation);
#else
    struct sigaction action {};
    action.sa_handler = NoteFault;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
#endif
}

FaultNote::~FaultNote()
{
#if defined(_WIN32)
    if (g_handler != nullptr) RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
#else
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
#endif
}

} // namespace zorvane::test
