// Placeholder until the parser lands.
namespace vorn::python {}
