#include "platform/accessibility_bridge.h"

namespace lanxiu {

AccessibilityBridge SystemAccessibilityBridge() { return AccessibilityBridge::UiAutomation; }

}  // namespace lanxiu
