# The server date is fixed (the label prints it); the screen opens modeless, as the modal clock
# check would refuse that date.
banco_com_data_fixa 2026-03-14-09:26:53
host_args=--modeless
