#include "hotkeys/HotKeyBackend.h"

#include "moc_HotKeyBackend.cpp"
