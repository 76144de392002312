#pragma once
// The millisecond tick count and sleep, onto the current backend.

#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start, wrapping modulo 2^32. Any thread.
uint32_t GetTickCount();
// Lets ms milliseconds pass; virtual time in the headless backend.
void Sleep(uint32_t ms);

}  // namespace plat
