// Test support: this test program's operator new and delete, which measure the memory a
// piece of code takes and can make its allocations fail.
#pragma once

#include <cstddef>

namespace allocprobe {

/// Measures the allocations made while it lives.
class Watch {
public:
    Watch();
    /// The most bytes held at once by the allocations made since the watch began.
    std::size_t peakBytes() const;
    /// The largest single allocation since the watch began.
    std::size_t largestBytes() const;
};

/// While it lives, every allocation of at least `bytes` throws std::bad_alloc.
class Failing {
public:
    explicit Failing(std::size_t bytes);
    ~Failing();
    Failing(const Failing&) = delete;
    Failing& operator=(const Failing&) = delete;
    /// The allocations refused so far.
    int refused() const;
};

} // namespace allocprobe
