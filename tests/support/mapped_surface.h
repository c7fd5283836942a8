// Surfaces whose rows lie on pages of their own between inaccessible pages: a touch that leaves
// a row across the page edge it is placed against faults (SIGSEGV, or an access violation on
// Windows), under the sanitizers too. The rest of a row's pages stays accessible, so a row
// ending its pages shows a touch past its end and a row starting its pages one before its start;
// a test takes both placements to see both. Pages of the address space are reserved
// inaccessible and only the pages that hold rows are opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvane::test {

// `pages` pages of the address space, reserved inaccessible; some of them opened afterwards.
// Placed anywhere, or exactly at `at` (a multiple of the reservation granularity: 64 KiB on
// Windows, a page elsewhere), which fails when that place is taken or the system refuses it.
class PageRegion {
public:
    explicit PageRegion(std::size_t pages, std::uintptr_t at = 0);
    ~PageRegion();
    PageRegion(const PageRegion&) = delete;
    PageRegion& operator=(const PageRegion&) = delete;

    static std::size_t PageSize();

    bool ok() const { return base_ != nullptr; }
    std::uint8_t* base() const { return base_; }
    std::uint8_t* page(std::size_t index) const { return base_ + index * PageSize(); }

    // Opens pages first..first + count - 1 for reading and writing, or makes them read-only.
    bool Open(std::size_t first, std::size_t count);
    bool MakeReadOnly(std::size_t first, std::size_t count);

private:
    std::uint8_t* base_ = nullptr;
    std::size_t bytes_ = 0;
};

// Where a row lies in its pages: ending where its last page ends, so that a byte past its end
// is inaccessible, or starting where its first page starts, so that a byte before its start is.
enum class RowPlacement { EndsItsPages, StartsItsPages };

// `rows` rows of `rowBytes` bytes each, every row ending where its last page ends (or starting
// where its first page starts), with at least one inaccessible page before each row and after
// the last. Rows lie `Pitch()` bytes
// apart: a positive pitch puts row 0 lowest in memory, a negative one highest (the surface
// pointer is then the highest row, as a bottom-up image's). rowBytes and rows are at least 1.
class MappedRows {
public:
    MappedRows(std::int32_t rowBytes, std::int32_t rows, bool negativePitch,
               RowPlacement placement = RowPlacement::EndsItsPages);
    MappedRows(const MappedRows&) = delete;
    MappedRows& operator=(const MappedRows&) = delete;

    bool ok() const { return ok_; }
    std::int32_t Pitch() const { return pitch_; }
    std::uint8_t* Surface() const { return row(0); }
    std::uint8_t* row(std::int32_t y) const;

    // Each row's bytes from `bytes` (rowBytes of them per row), or the same byte everywhere.
    void Fill(const std::uint8_t* bytes);
    void Fill(std::uint8_t value);
    // Every row read-only from now on, as a source (a write then faults too).
    bool MakeReadOnly();

private:
    std::size_t RowPages() const;
    std::size_t FirstPageOf(std::int32_t y) const;

    std::int32_t rowBytes_;
    std::int32_t rows_;
    bool negative_;
    RowPlacement placement_;
    std::size_t stride_; // pages from one row's first page to the next one's
    PageRegion region_;
    std::int32_t pitch_ = 0;
    bool ok_ = false;
};

// While it lives, a fault (SIGSEGV or SIGBUS, an access violation on Windows) first prints
// "fault while <what>" to stderr, then goes on as it would have (the sanitizer's report, or the
// process ends), so a test that reads past a mapped row names the case it was running. One at a
// time, on the thread that runs the case.
class FaultNote {
public:
    explicit FaultNote(const std::string& what);
    ~FaultNote();
    FaultNote(const FaultNote&) = delete;
    FaultNote& operator=(const FaultNote&) = delete;
};

} // namespace zorvane::test
