# The "pb" module's round trip against the protocol library's dynamic messages.
if(TARGET lua_modules)
  apphost_add_bench(bench_pb SOURCES bench_pb.cpp LIBS lua_modules dep::protobuf)
endif()
