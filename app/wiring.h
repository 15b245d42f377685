#pragma once
// The one table that binds control events to commands. An event without a row
// has no handler.
#include <vector>

class QWidget;

namespace lanxiu {

struct Program;

enum class Event { Created, Clicked, ContentChanged };
using Command = void (*)(Program&);

struct Wire {
    const char* window;   // objectName of the window
    const char* control;  // objectName of the control; empty for the window itself
    Event event;
    Command command;
    const char* commandName;
};

const std::vector<Wire>& WiringTable();

// Connects every row of the table that belongs to this window. Returns how many
// rows were connected; a row whose control is missing is a fault and aborts.
int ConnectEvents(QWidget* window, Program& program);

// Runs the window's creation handler, if the table has one.
void RunCreatedHandler(QWidget* window, Program& program);

// Gives the program what the commands ask of each other through it: the binding of the
// windows that a command opens, and the program password's check.
void LinkCommands(Program& program);

}  // namespace lanxiu
