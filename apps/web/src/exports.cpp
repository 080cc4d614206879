// Engine exports: filled in as each area lands.
namespace fennorbeck {}
