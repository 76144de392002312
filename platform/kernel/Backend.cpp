#include "platform/kernel/Backend.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<Backend*> currentBackend{nullptr};
}

void SetBackend(Backend* backend) { currentBackend.store(backend, std::memory_order_release); }

Backend* CurrentBackend() { return currentBackend.load(std::memory_order_acquire); }

}  // namespace plat
