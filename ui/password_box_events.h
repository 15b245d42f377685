#pragma once
// What an assistive technology hears of a password box. Qt's line edit tells every
// change of its text, with the characters typed or removed, to whoever listens on the
// session's accessibility bus, also where the box shows only a mask. The filter installed
// here sends in their place one placeholder per character, as a desktop's own password
// boxes do; every other event passes unchanged. (What a screen reader reads of the box
// by asking, Qt already answers with masks or nothing.)

namespace lanxiu {

// Puts the filter in front of the accessibility bridge, or in front of the update
// handler installed before it. Calling it again changes nothing.
void MaskPasswordBoxEvents();

}  // namespace lanxiu
