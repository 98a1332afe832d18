// Script errors: one error function for the whole runner.
#pragma once

extern bool g_fSuppressErrors;
extern bool Code_Error_Occured;

// Formats the message (at most 1023 characters) and raises it as a script error.
void VXError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// VXError for a ready text; the text is never read as a format.
void VXErrorC(const char* text);
