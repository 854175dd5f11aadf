/*
 * Begins writing a file range to disk through sync_file_range on Linux, without waiting; elsewhere
 * it only discards its arguments.
 */
#include "files/writeback.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

void StartWriteback(int fileDescriptor, std::int64_t offset, std::int64_t length)
{
#if defined(__linux__)
    if (fileDescriptor >= 0)
        sync_file_range(fileDescriptor, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)fileDescriptor;
    (void)offset;
    (void)length;
#endif
}
