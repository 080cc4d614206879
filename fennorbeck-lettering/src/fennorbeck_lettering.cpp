// Translation unit that keeps the library target buildable while it has no other sources.
namespace fennorbeck {}
