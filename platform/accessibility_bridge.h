#pragma once
// Which accessibility bridge Qt drives on this system. A text that should be spoken
// without moving the focus reaches the screen reader differently through each: AT-SPI
// readers (Orca) present a notification object that comes into view, UI Automation
// readers (Narrator, NVDA) a notification event that Qt raises for a value change that
// carries a text. AT-SPI takes such a value change only from controls that have a value,
// and UI Automation takes no notice of an object coming into view.

namespace lanxiu {

enum class AccessibilityBridge { AtSpi, UiAutomation };

AccessibilityBridge SystemAccessibilityBridge();

}  // namespace lanxiu
