// The built-in variable rows of every folder above the script floor, installed at start-up as
// the rows hook of the built-in variable table.
#pragma once

void Runner_AddVariableRows();
