// macOS: REAPER does not hand SWELL's function getter to SWELL_dllMain there.
// Its application delegate answers -swellGetAPPAPIFunc instead; this asks for
// it through the Objective-C runtime's C interface, so no Objective-C source
// is needed.
#ifdef __APPLE__

#include <objc/message.h>
#include <objc/runtime.h>

#include "menu_api.h"

namespace rext {

SwellGetter SwellGetterFromApplication() {
  // objc_msgSend must be called through a pointer of the method's own type.
  using SendForObject = id (*)(id, SEL);
  using SendForBool = BOOL (*)(id, SEL, SEL);
  using SendForPointer = void* (*)(id, SEL);
  const auto sendForObject = reinterpret_cast<SendForObject>(objc_msgSend);
  const auto sendForBool = reinterpret_cast<SendForBool>(objc_msgSend);
  const auto sendForPointer = reinterpret_cast<SendForPointer>(objc_msgSend);

  Class application = objc_getClass("NSApplication");
  if (!application) return nullptr;
  id shared = sendForObject(reinterpret_cast<id>(application),
                            sel_registerName("sharedApplication"));
  if (!shared) return nullptr;
  id delegate = sendForObject(shared, sel_registerName("delegate"));
  const SEL getterName = sel_registerName("swellGetAPPAPIFunc");
  if (!delegate ||
      !sendForBool(delegate, sel_registerName("respondsToSelector:"), getterName))
    return nullptr;
  const auto getter = reinterpret_cast<SwellGetter>(sendForPointer(delegate, getterName));
  // The getter answers 0x100 for a null name: its version check.
  if (!getter || getter(nullptr) != reinterpret_cast<void*>(0x100)) return nullptr;
  return getter;
}

}  // namespace rext

#endif
