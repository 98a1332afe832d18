// Display names of events, keys, mouse events, other events and asynchronous events, for error
// reports and the debugger.
#pragma once

// The long name of an event. Composed names live in one shared 512-byte buffer that the next
// call overwrites; never null.
const char* Get_Event_Name(int type, int number);
// The short name of an event, in the same shared buffer.
const char* Get_Event_Name_Short(int type, int number);

// Name of a key code; composed names live in a 64-byte buffer of its own.
const char* KeyToStr(int key);
const char* MouseToStr(int subtype);
const char* OtherToStr(int subtype);
// Name of an asynchronous event (subtypes 60 to 80).
const char* WebToStr(int subtype);
