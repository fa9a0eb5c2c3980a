// placeholder until the screens land
namespace quillbox {}
