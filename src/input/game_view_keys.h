// Synthetic key events of the game view: keys that the game presses and releases itself. They
// write the platform copies as a real key event would, so the runner state shows them at the
// next step.
#pragma once

// Key-down of the mapped key without text: it becomes the current and last key, is marked held
// and gets its down edge when it was not held already.
void FakeKeyDown(int key);
// Key-up of the mapped key: up edge, no longer held. The current key stays.
void FakeKeyUp(int key);
