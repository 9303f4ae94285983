#pragma once
// Command tables: per instrument family, the code bytes that stand for each command on the wire and the
// width of the request's length field. A family table is consulted first; a command it lacks goes out
// with the shared table's code and a 4-byte length field.
#include <cstdint>
#include <map>
#include <vector>

#include "app/protocol/commands.h"

namespace hc {

using CommandCode = std::vector<std::uint8_t>;

// One family's immutable map from commands to code bytes (one or two bytes), with its length-field width.
class CommandTable {
public:
    // A width other than 1 or 4, or a code that is not one or two bytes long, is an ArgumentError.
    CommandTable(std::map<Commands, CommandCode> codes, int lengthFieldWidth);

    bool supports(Commands command) const { return m_codes.contains(command); }
    // The code bytes of a supported command; an unsupported one is an ArgumentError naming it.
    const CommandCode& codeOf(Commands command) const;
    int lengthFieldWidth() const { return m_lengthFieldWidth; }
    std::size_t size() const { return m_codes.size(); }

private:
    std::map<Commands, CommandCode> m_codes;
    int m_lengthFieldWidth;
};

// The 217 commands shared by the families, two-byte codes, width 4.
class SharedCommandTable : public CommandTable {
public:
    SharedCommandTable();
    // The one instance every session may share (the table never changes).
    static const SharedCommandTable& instance();
};

SharedCommandTable buildCommandTable();

// What a request carries for a command: its code and the width of the length field.
struct ResolvedCommand {
    CommandCode code;
    int lengthFieldWidth = 4;

    bool operator==(const ResolvedCommand&) const = default;
};

// The family table's code and width; otherwise the shared code with width 4; otherwise an AppException
// "Cannot find Commands.<name> in supported classes".
ResolvedCommand resolveCommand(const CommandTable& familyTable, Commands command);

} // namespace hc
