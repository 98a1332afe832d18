/*
 * Builds and shows runtime error reports. Runner_DescribeError puts a heading before the message,
 * read from the globals for the current event type, event number, action index, object and room.
 * Runner_ShowError uses the game's option flags to decide whether a window appears and whether the
 * game stops.
 */
#include "runner/error_report.h"

#include <cstdio>
#include "gfx/shader_compile.h"
#include "input/io_main.h"
#include "instance/event_context.h"
#include "instance/event_names.h"
#include "platform/console.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "runner/command_line.h"
#include "runner/options.h"
#include "script/error.h"
#include "sequence/timeline.h"

std::string Runner_DescribeError(const char* message)
{
    // No interpreter activation is ever current in this runner, so the action number is the
    // event's own.
    const int actionNumber = Current_Action_Index + 1;
    std::string header;
    char numbers[128];
    // The event type picks the heading: 100000 names a time step and time line, -1 a shader, -2
    // the current room, and any other type the event name and object.
    switch (Current_Event_Type) {
    case 100000:
        std::snprintf(numbers, sizeof numbers, "ERROR in\naction number %d\nat time step%d\nof time line ",
                      actionNumber, Current_Event_Number);
        header += numbers;
        header += TimeLine_Name(Current_Object);
        header += ":\n\n\n";
        header += message;
        break;
    case -1:
        header += g_ShaderVorP ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        // A null shader name gives an empty name line.
        header += g_ShaderErrorName ? g_ShaderErrorName : "";
        header += "\n\n\n";
        header += message;
        header += "\n";
        break;
    case -2:
        header += "FATAL ERROR in Room Creation Code for room ";
        header += Room_Name(Current_Room);
        header += "\n\n\n";
        header += message;
        header += "\n";
        break;
    default:
        std::snprintf(numbers, sizeof numbers, "ERROR in\naction number %d\nof ", actionNumber);
        header += numbers;
        header += Get_Event_Name(Current_Event_Type, Current_Event_Number);
        header += "\nfor object ";
        header += Object_Name(Current_Object);
        header += ":\n\n\n";
        header += message;
        break;
    }
    return header;
}

void Runner_ShowError(const char* text, bool abort)
{
    // Nothing below clears abort once it is set, so option_aborterrors makes every report stop the
    // game.
    abort = abort || option_aborterrors;
    if (!g_fNoErrorWindow) {
        ExitFullScreen();
        if (option_displayerrors) {
            // An aborting report shows the form without asking and ignores its answer; otherwise
            // the form's return value decides whether the game stops.
            if (abort) ShowForm(text, false);
            else abort = ShowForm(text, true);
        }
    }
    // These two steps run even when no window is shown.
    IO_Clear();
    Error_Note(text);
    if (abort) {
        aborterror = true;
        New_Room = -400;
        Terminate();
    }
}
