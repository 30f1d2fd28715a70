#pragma once

// Whether a system tray can hold the program's icon. Where none can (many
// Linux desktops), hiding the main window would leave it unreachable, so the
// window minimises instead.
namespace traysupport {

bool available();

// Tests choose the answer: 1 available, 0 not, -1 ask the system again.
void setAvailableOverride(int available);

} // namespace traysupport
