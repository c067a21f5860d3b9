#pragma once

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string_view>

class Error;

// Parses YAML text into a tree, or gives nothing with the reason in `error` (which may be null):
// "<file name>:<line>:<column>: ERROR: [parse] <message>" for a syntax error, "[basic]" for
// anything else that stops the parser.
//
// The tree keeps what the text says and leaves its meaning to the caller: scalars keep their
// text (numbers are converted by the caller), empty values and ~, null, Null and NULL are null
// nodes, and a mapping keeps all of its pairs in order, duplicate keys included (a lookup finds the
// first). With `resolve_references`, an alias is the anchored node itself (shared, not copied)
// and "<<" keys merge their mapping, or sequence of mappings, into the mapping that holds them:
// keys written in that mapping win, then earlier sources over later ones. An alias to a node
// that contains it is an error then, and so are merge keys that together look at more than
// 65536 + 4 entries per byte of text (a chain of merges can grow with the square of its length). Without it, an alias stays a scalar "*name" and "<<" an
// ordinary key. Several documents give a sequence of their roots; no document gives a null node.
//
// Reading a node as the wrong kind throws, so callers check a node's kind before reading it.
std::optional<YAML::Node> ParseYAMLFromString(std::string_view text, std::string_view file_name, Error* error,
                                              bool resolve_references);
