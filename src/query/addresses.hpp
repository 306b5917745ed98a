// E-mail addresses in a line of text, for `quire --query`: the usual
// local@domain form, in ASCII, as people write it on a card ("mail:
// anna.smith@example.org", "<bob@example.com>").
//
// The pattern:
//   - the local part is a run of letters, digits and . _ % + - right before
//     the "@", leading full stops dropped;
//   - the domain is a run of letters, digits, full stops and hyphens right
//     after it, trailing full stops and hyphens dropped (they end a sentence
//     or a dash), of at least two labels separated by single full stops, no
//     label starting or ending with a hyphen, the last one of two letters or
//     more ("localhost" and "example.c" are no addresses);
//   - anything else, a blank, a bracket, a comma, ends the run on either
//     side; but a byte above 127 right next to it makes the whole no address
//     (it is part of a word that is not ASCII: "Müller@example.de").
// So "Anna <anna.smith@example.org>." gives anna.smith@example.org. Quoted
// local parts, addresses in brackets ("bob@[192.0.2.1]") and
// internationalized (UTF-8) addresses are not taken.
#pragma once

#include <string_view>
#include <vector>

namespace quire::query {

// The addresses in `line`, in the order they stand there (views into it).
std::vector<std::string_view> FindAddresses(std::string_view line);

}  // namespace quire::query
