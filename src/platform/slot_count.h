// The resource counters' walk: the live slots of a table, the highest live index and the table's
// length, for the debugger's resource counts.
#pragma once

// live(i) tells whether slot i of length holds an entry. maxIndex (when given) gets the highest
// live index, -1 when none; allocated (when given) gets the length. A length of 0 or less counts 0.
template <typename Live>
int CountLiveSlots(int length, Live live, int* maxIndex = nullptr, int* allocated = nullptr)
{
    int count = 0, highest = -1;
    for (int i = 0; i < length; ++i)
        if (live(i)) {
            ++count;
            highest = i;
        }
    if (maxIndex != nullptr) *maxIndex = highest;
    if (allocated != nullptr) *allocated = length;
    return count;
}
