/*
 * Builds the readable text of a shortcut from its modifier bits and key code. The prefixes are
 * appended first, then the key's name is searched in a table. The stored display text is consulted
 * only when the table lacks the code, and the number itself is the last resort, so a key part
 * always follows the prefixes. The function reads nothing but its argument and the constant
 * tables.
 */
#include "config/HotKeyText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{

// The keys of a US keyboard by their virtual key code, named as Qt's menus name them.
constexpr std::array<std::pair<quint32, const char*>, 103> keyNames{{
    {0x00, "A"},         {0x0B, "B"},           {0x08, "C"},           {0x02, "D"},
    {0x0E, "E"},         {0x03, "F"},           {0x05, "G"},           {0x04, "H"},
    {0x22, "I"},         {0x26, "J"},           {0x28, "K"},           {0x25, "L"},
    {0x2E, "M"},         {0x2D, "N"},           {0x1F, "O"},           {0x23, "P"},
    {0x0C, "Q"},         {0x0F, "R"},           {0x01, "S"},           {0x11, "T"},
    {0x20, "U"},         {0x09, "V"},           {0x0D, "W"},           {0x07, "X"},
    {0x10, "Y"},         {0x06, "Z"},           {0x1D, "0"},           {0x12, "1"},
    {0x13, "2"},         {0x14, "3"},           {0x15, "4"},           {0x17, "5"},
    {0x16, "6"},         {0x1A, "7"},           {0x1C, "8"},           {0x19, "9"},
    {0x18, "="},         {0x1B, "-"},           {0x1E, "]"},           {0x21, "["},
    {0x27, "'"},         {0x29, ";"},           {0x2A, "\\"},          {0x2B, ","},
    {0x2C, "/"},         {0x2F, "."},           {0x32, "`"},           {0x24, "Return"},
    {0x30, "Tab"},       {0x31, "Space"},       {0x33, "Backspace"},   {0x35, "Esc"},
    {0x75, "Del"},       {0x72, "Ins"},         {0x73, "Home"},        {0x77, "End"},
    {0x74, "PgUp"},      {0x79, "PgDown"},      {0x7B, "Left"},        {0x7C, "Right"},
    {0x7D, "Down"},      {0x7E, "Up"},          {0x7A, "F1"},          {0x78, "F2"},
    {0x63, "F3"},        {0x76, "F4"},          {0x60, "F5"},          {0x61, "F6"},
    {0x62, "F7"},        {0x64, "F8"},          {0x65, "F9"},          {0x6D, "F10"},
    {0x67, "F11"},       {0x6F, "F12"},         {0x69, "F13"},         {0x6B, "F14"},
    {0x71, "F15"},       {0x6A, "F16"},         {0x40, "F17"},         {0x4F, "F18"},
    {0x50, "F19"},       {0x5A, "F20"},         {0x52, "Num+0"},       {0x53, "Num+1"},
    {0x54, "Num+2"},     {0x55, "Num+3"},       {0x56, "Num+4"},       {0x57, "Num+5"},
    {0x58, "Num+6"},     {0x59, "Num+7"},       {0x5B, "Num+8"},       {0x5C, "Num+9"},
    {0x41, "Num+."},     {0x43, "Num+*"},       {0x45, "Num++"},       {0x4B, "Num+/"},
    {0x4C, "Num+Enter"}, {0x4E, "Num+-"},       {0x51, "Num+="},       {0x47, "Clear"},
    {0x48, "Volume Up"}, {0x49, "Volume Down"}, {0x4A, "Volume Mute"},
}};

// The symbols the other platform writes modifiers with, which a hand-written `display` may hold.
constexpr std::array<char16_t, 4> modifierSymbols{u'⌃', u'⌥', u'⇧', u'⌘'};

} // namespace

namespace HotKeyText
{

// Modifiers 0x1200 with key code 0x2E: 0x1000 adds "Ctrl+", 0x200 adds "Shift+", the table gives
// "M", and the result is "Ctrl+Shift+M".
QString of(const HotKeyCombo& combo)
{
    QString text;
    if (combo.modifiers & 0x1000)
        text += QStringLiteral("Ctrl+");
    // Each bit is tested on its own, so the order of these tests is the order in the text; bits
    // other than these four are ignored.
    if (combo.modifiers & 0x800)
        text += QStringLiteral("Alt+");
    if (combo.modifiers & 0x200)
        text += QStringLiteral("Shift+");
    if (combo.modifiers & 0x100)
        text += QStringLiteral("Super+");
    // Code 0 is a real key, "A", so a default-constructed combo reads "A". It cannot stand for "no
    // shortcut"; Project uses an empty optional for that.
    for (const auto& [code, name] : keyNames)
        if (code == combo.keyCode)
            return text + QLatin1String(name);
    // A key code this table does not know (a file written by hand): the key part of the file's
    // own text, without its modifier symbols.
    QString key = combo.display;
    // The prefixes already name the modifiers, so keeping the symbols would show them twice. With
    // modifiers 0x300, an unknown code and the display "⇧⌘ü", the text is "Shift+Super+ü". Each
    // symbol is a single UTF-16 unit, so comparing character by character is enough.
    key.removeIf([](QChar c) {
        return std::find(modifierSymbols.cbegin(), modifierSymbols.cend(), c.unicode()) !=
               modifierSymbols.cend();
    });
    // An empty display, or one of symbols alone, falls back to the code in decimal: 0x80 reads
    // "key 128".
    return text + (key.isEmpty() ? QStringLiteral("key %1").arg(combo.keyCode) : key);
}

} // namespace HotKeyText
