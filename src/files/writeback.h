#pragma once
#include <cstdint>

// Starts writing a range of an open file's data to the disk without waiting
// for it, where the system offers that; elsewhere it does nothing. A later
// sync then has less left to wait for.
void StartWriteback(int fileDescriptor, std::int64_t offset, std::int64_t length);
