#include "app/program_state.h"

namespace lanxiu {
namespace {

// A plain pointer with no destructor of its own: the exit hook runs after static
// objects may already have been destroyed, so the slot must outlive them all.
ByteBuffer* slot = nullptr;

}  // namespace

ByteBuffer*& UsbDeviceInterfaceGuidSlot() { return slot; }
const ByteBuffer* UsbDeviceInterfaceGuid() { return slot; }

bool ReleaseProgramStateNow() {
    if (!slot) return false;
    delete slot;
    slot = nullptr;
    return true;
}

void ReleaseProgramState() { ReleaseProgramStateNow(); }

}  // namespace lanxiu
