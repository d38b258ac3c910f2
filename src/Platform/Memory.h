#pragma once

// The process's heap, where the platform lets a program manage it.
namespace Memory {

// Hands the heap's free pages back to the system. After a rare, very large
// piece of work (a look with tens of thousands of sockets) the allocator
// would otherwise keep them, and the program would stay that large while
// it idles. Nothing where the allocator offers no such call.
void giveBackFreePages();

} // namespace Memory
