#pragma once
// QueryPerformanceCounter in microseconds: all Wine processes share it, so the times the test
// tools log and report line up with each other's.
#include <windows.h>

inline long long Microseconds() {
    static const long long frequency = [] {
        LARGE_INTEGER value = {};
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    // In two parts, so a counter running for days does not overflow the product.
    const long long whole = counter.QuadPart / frequency;
    const long long rest = counter.QuadPart % frequency;
    return whole * 1000000 + rest * 1000000 / frequency;
}
