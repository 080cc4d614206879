// Host command bodies land here.
namespace fennorbeck::host {}
