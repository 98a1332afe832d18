// The failure tests ask the system allocator for impossible sizes: under a sanitizer the
// allocator must answer null instead of stopping the process.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
