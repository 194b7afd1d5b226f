/*
 * Holds the two fixed help texts that the command line writes to standard error. showUsage joins
 * usageText straight onto the version string, and the help command then writes keyNameHelpText
 * after it. Both are views of string literals, so they stay valid for the whole run and need no
 * setup. The header must stay included: its extern declarations give these const objects external
 * linkage, without which other sources could not link to them. Nothing generates the command list
 * from the command table, so a command added or renamed there must be edited here by hand.
 */
#include "ZephCore/Commands/UsageText.h"

namespace ZephCore {

// Both texts are kept byte for byte, lines of only spaces and trailing spaces included.
// The usage text follows the version line, hence its two leading line feeds.
const std::string_view usageText = R"usage(

Commands:
  healthcheck      Test helper permissions and basic event capabilities
  keys            Type strings with special key syntax
  paste           Print system clipboard contents to stdout (like xclip -o)
  copy            Read stdin and put it on the system clipboard (xclip)
  browser-tab     Switch to browser tab or create new one
  browser-default Manage default web browser
  move-mouse      Move mouse to window or screen
  move-app        Move and resize focused window
  settings        Manage configuration settings
  version         Show version information
  help            Show detailed help and all available key names

Usage:
  zeph [--debug] <command> [args]

Global Flags:
  --debug, -d    Print debug output to stderr

Commands:
  zeph healthcheck
    Test whether zeph can read window position and move the mouse.
    Used by the Stream Deck plugin to diagnose desktop permissions.

  zeph keys "<string>"
    Type strings with special key syntax
    Plain text is typed as-is
    Special keys and modifiers use {curly braces}
    
    Examples:
      zeph keys "Hello World{enter}"
      zeph keys "ls{enter}{pause 500}cd ..{enter}"
      zeph keys "{cmd+c}{pause 100}{cmd+v}"
      zeph keys "Test {leftbrace}curly{rightbrace} braces"
    
    Clipboard Commands:
      {grab}                      - Copy clipboard to Zeph buffer
      {put}                       - Paste Zeph buffer to clipboard
      {paste}                     - Type the Zeph buffer contents
      {insert before <text>}      - Add text to start of buffer
      {insert after <text>}       - Add text to end of buffer
      {trim before <text>}        - Trim up to and including text
      {trim after <text>}         - Trim from and including text
      
      Note: Use {cmd+c} before {grab} to copy selected text first
      Example: {cmd+c}{grab}{trim after ?}{insert before http:{slash}{slash}web.archive.org{slash}}{paste}
  
  zeph paste
    Print the system clipboard's text contents to stdout.
    No trailing newline (matches xclip -o behaviour).

  zeph copy
    Read all of stdin and set the system clipboard's text contents.
    Mirrors xclip.

  zeph browser-tab <browser> <urlPattern> <titlePattern> <url>
    Switch to browser tab or create new one
    Browser: "Google Chrome", "Firefox", etc.
    Title Pattern: Use || to match multiple patterns
  
  zeph browser-default <list|current|set|toggle>
    Manage default web browser
    list: Show available browsers as JSON
    current: Show current default browser
    set <index>: Set default by index
    set --bundle <bundleID>: Set default by bundle ID
    toggle --a <bundleID> --b <bundleID>: Toggle between two browsers
  
  zeph move-mouse [app|screen] [screenNumber] [home|center]
    Move mouse to window or screen
    Position: home (upper-left) or center (default)
  
  zeph settings [name] [value]
    Manage configuration settings
    No args: show all settings | One arg: show value | Two args: set value
    --remove <name>: remove a setting
  
  zeph move-app <left|right|up|down>
    Move and resize focused window
    Cycles through positions, remembers per-app state
  
  zeph version
    Show version information
  
  zeph help
    Show this help and all available key names
)usage";

// This text opens on the same line as its delimiter, so it has no leading line feed; usageText
// already ends with one, which puts this heading on a line of its own. Everything up to the
// closing delimiter is printed as it stands, so quotes, braces and backslashes need no escapes,
// and a source comment placed inside would show up in the help. An editor that strips trailing
// spaces would change the output, for example after the {put} entry. The key names are a hand-kept
// list, so a change to the key syntax needs a matching change here.
const std::string_view keyNameHelpText = R"help(Available Key Names (use inside {braces}):

Modifiers:
  cmd, command, ctrl, control, alt, option, shift

Letters: a-z

Numbers: 0-9

Function Keys: f1-f20

Special Keys:
  enter, return, tab, space, escape, esc, delete, backspace
  forwarddelete, left, right, up, down
  home, end, pageup, pagedown

Punctuation:
  minus, dash, hyphen, equal, equals, plus
  leftbracket, openbracket, rightbracket, closebracket
  semicolon, quote, apostrophe, singlequote
  backslash, comma, slash, period, dot, grave, backtick
  colon, question, at, hash, pound, dollar, percent
  caret, ampersand, and, asterisk, star, underscore, pipe, tilde
  less, lessthan, greater, greaterthan, exclamation, bang
  leftparen, openparen, rightparen, closeparen

Special Characters (for typing literal characters):
  leftbrace, openbrace      - types {
  rightbrace, closebrace    - types }
  doublequote               - types "
  singlequote               - types '

Keypad:
  keypad0-9, keypaddecimal, keypadmultiply, keypadplus
  keypaddivide, keypadminus, keypadequals, keypadenter, keypadclear

Media:
  volumeup, volumedown, mute

Commands:
  {pause N}      - Pause for N milliseconds

Clipboard Manipulation:
  {grab}         - Copy clipboard to Zeph buffer
  {put}          - Paste Zeph buffer to clipboard  
  {paste}        - Type the Zeph buffer as keyboard input
  {insert before <text>}  - Add text to start of buffer
  {insert after <text>}   - Add text to end of buffer
  {trim before <text>}    - Trim everything before and including text
  {trim after <text>}     - Trim everything after and including text
  
  Embedded braces in insert/trim are handled recursively:
    {insert before http:{slash}{slash}web.archive.org{slash}}
    This inserts: http://web.archive.org/
  
  Trim is inclusive (removes the specified string too):
    
    To keep the delimiter, re-insert it:
    {trim after ?}{insert after ?}

Buffer Transforms (applied to the Zeph buffer in place):
  {auto}                  - Detect content kind and apply the best-fit transform
  {rot13}                 - ROT-13 letters (reciprocal)
  {rot18}                 - ROT-13 letters + ROT-5 digits (reciprocal)
  {uppercase} / {lowercase} / {trim}
  {trim lines}            - Trim every line
  {sort lines} / {unique lines} / {sort unique lines}
  {json beautify} / {json minify}
  {xml beautify}
  {html escape} / {html unescape}
  {url encode} / {url decode}
  {base64 encode} / {base64 decode}
  {remove query}          - Strip everything from ? onward
  {ascii}                 - Extract readable strings from binary/noisy text

  Example:
    {cmd+c}{pause 100}{grab}{json beautify}{put}{cmd+v}

Modifier Combinations:
  {cmd+c}        - Ctrl+C
  {ctrl+alt+delete}  - Ctrl+Alt+Delete
  {shift+enter}  - Shift+Enter

Settings Management:
  zeph settings              - List all settings
  zeph settings browser      - Get 'browser' setting
  zeph settings --remove browser - Remove 'browser' setting
  zeph settings browser "Google Chrome" - Set 'browser' setting
  
  Common settings:
    browser - Default browser for browser-tab command
)help";

} // namespace ZephCore
