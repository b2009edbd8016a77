// This test program's operator new and delete: each block carries its size in front of it,
// so that the bytes held can be counted.
#include "allocation_probe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block starts with its requested size; a header of alignof(std::max_align_t) bytes keeps the
// pointer handed out as aligned as malloc's own.
constexpr std::size_t Header = alignof(std::max_align_t);

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_failFrom{0}; ///< 0: nothing fails
std::atomic<int> g_refused{0};

// A request of at least g_failFrom bytes is refused and counted without calling malloc; with
// g_failFrom 1000, 1000 bytes fail and 999 go on.
void* take(std::size_t bytes) noexcept
{
    const std::size_t failFrom = g_failFrom.load();
    if (failFrom != 0 && bytes >= failFrom) {
        ++g_refused;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + Header));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = bytes;
    const std::size_t held = g_held += bytes;
    std::size_t peak = g_peak.load();
    // compare_exchange_weak reloads peak when it loses, so the loop stops once the peak holds at
    // least this held total.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    std::size_t largest = g_largest.load();
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes)) {
    }
    return block + Header;
}

void give(void* pointer) noexcept
{
    if (!pointer)
        return;
    // The size written by take sits Header bytes before the pointer; it is taken back off the held
    // total.
    auto* block = static_cast<unsigned char*>(pointer) - Header;
    g_held -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void* takeOrThrow(std::size_t bytes)
{
    if (void* p = take(bytes))
        return p;
    // The throwing forms turn take's null into std::bad_alloc; the nothrow forms return it.
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t bytes) { return takeOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return takeOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return take(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return take(bytes); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

namespace allocprobe {

namespace {
std::size_t g_watchStart = 0;
}

Watch::Watch()
{
    // Peaks are measured from what is held now: with 500 bytes held at start and 800 at most
    // later, peakBytes gives 300.
    g_watchStart = g_held.load();
    g_peak = g_watchStart;
    g_largest = 0;
}

std::size_t Watch::peakBytes() const { return g_peak.load() > g_watchStart ? g_peak.load() - g_watchStart : 0; }

std::size_t Watch::largestBytes() const { return g_largest.load(); }

Failing::Failing(std::size_t bytes)
{
    // The count starts afresh for each Failing; the destructor's 0 lets every size through again.
    g_refused = 0;
    g_failFrom = bytes;
}

Failing::~Failing() { g_failFrom = 0; }

int Failing::refused() const { return g_refused.load(); }

} // namespace allocprobe
