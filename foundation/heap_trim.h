// Gives the heap's freed pages back to the system. Start-up and a batch of
// pictures free a few megabytes of transfer buffers and parsed documents at
// once; the allocator keeps them otherwise, and the idle program would stay
// that much larger.
#pragma once

void ReturnFreedHeap();
