#pragma once
// rapidxml with this project's memory-pool sizes. Include this header, never
// <rapidxml/rapidxml.hpp> directly: the static pool lives inside every
// xml_document, so its size is part of the class layout and all translation
// units must agree on it. The build also passes the same values to every
// target that links qixlib; a different value anywhere is a redefinition
// error here.
//
// A document keeps its first 2048 bytes of nodes and texts inside itself and
// grows in separately allocated blocks of 8192 bytes (a larger request gets a
// block of its own size); the pool is freed as a whole.
#if defined(RAPIDXML_HPP_INCLUDED) && !defined(QIX_RAPIDXML_CONFIGURED)
#error "include foundation/qixRapidXml.h before any rapidxml header"
#endif
#define QIX_RAPIDXML_CONFIGURED 1
#define RAPIDXML_STATIC_POOL_SIZE 2048
#define RAPIDXML_DYNAMIC_POOL_SIZE 8192

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
