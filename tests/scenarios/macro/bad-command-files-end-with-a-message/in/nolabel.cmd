!goto missing
