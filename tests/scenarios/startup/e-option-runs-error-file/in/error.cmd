4 exit-tovel
